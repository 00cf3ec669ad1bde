'''
title: Introduction
order_name: 1
'''
import lumenkit as lk

lk.text("Welcome: pick a page on the left.")
