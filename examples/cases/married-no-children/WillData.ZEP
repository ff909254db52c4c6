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











1

the age of twenty-five





N










Henry Ostrow
Carol Dunn








N

0,0,0,0,0,0,0
0,0,0,0,0,0
"married-no-children"
2,1,0
0
