'''
title: Stock
order_name: 2
'''
import lumenkit as lk

lk.text("What is left in the warehouse.")
