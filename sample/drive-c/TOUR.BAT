display A short tour of drive C:
curdir
files
properties letter.txt
display The tour is over.
