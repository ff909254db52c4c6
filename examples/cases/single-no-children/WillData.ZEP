Eleanor Ruth Marsh
Riverton
Oregon
Benton County
Thomas Marsh
Ruth Alder
N


N












1

the age of twenty-five





N








Ruth Alder

Henry Ostrow
Carol Dunn








N

0,0,0,0,0,0,0
0,0,0,0,0,0
"single-no-children"
2,1,0
0
