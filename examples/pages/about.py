'''
title: About
order_name: 2
'''
import lumenkit as lk

lk.text("A lumenkit example application.")
