'''
title: Drafts
hidden: true
'''
import lumenkit as lk

lk.text("Not in the menu.")
