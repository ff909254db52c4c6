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

0,0,0,0,0,2,2
Anna Marsh
Y




daughter
my mother's silver tea service
Peter Marsh
N




son
my collection of books and maps
Riverton Public Library
2
Riverton
$5,000




Walter Finch
1
Salem
$1,000




1,0,0,0,0,0
"printer-single-sheets"
1,1,0
0
