'''
title: Sales
order_name: 1
'''
import lumenkit as lk

lk.text("Sales by quarter.")
