# The example config as the DOS zip has it: its files named in full in C:\BBS, DOS line ends.
s|^SOURCE examples/\(.*\)$|SOURCE C:\\BBS\\\U\1|
s|^TARGET build/\(.*\)$|TARGET C:\\BBS\\\U\1|
s/$/\r/
