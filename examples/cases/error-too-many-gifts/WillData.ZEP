Eleanor Ruth Marsh
Riverton
Oregon
Benton County
Thomas Marsh
Ruth Alder
Y
Thomas Marsh

N
1
Anna Marsh and Peter Marsh
Ruth Alder









1

the age of twenty-five





Y








Ruth Alder

Henry Ostrow
Carol Dunn








N

0,0,0,0,0,33,2
Friend 0
N




friend
a book
Friend 1
N




friend
a book
Friend 2
N




friend
a book
Friend 3
N




friend
a book
Friend 4
N




friend
a book
Friend 5
N




friend
a book
Friend 6
N




friend
a book
Friend 7
N




friend
a book
Friend 8
N




friend
a book
Friend 9
N




friend
a book
Friend 10
N




friend
a book
Friend 11
N




friend
a book
Friend 12
N




friend
a book
Friend 13
N




friend
a book
Friend 14
N




friend
a book
Friend 15
N




friend
a book
Friend 16
N




friend
a book
Friend 17
N




friend
a book
Friend 18
N




friend
a book
Friend 19
N




friend
a book
Friend 20
N




friend
a book
Friend 21
N




friend
a book
Friend 22
N




friend
a book
Friend 23
N




friend
a book
Friend 24
N




friend
a book
Friend 25
N




friend
a book
Friend 26
N




friend
a book
Friend 27
N




friend
a book
Friend 28
N




friend
a book
Friend 29
N




friend
a book
Friend 30
N




friend
a book
Friend 31
N




friend
a book
Friend 32
N




friend
a book
Riverton Public Library
2
Riverton
$5,000




Walter Finch
1
Salem
$1,000




1,0,0,0,0,0
"error-too-many-gifts"
2,1,0
0
