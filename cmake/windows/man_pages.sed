# The man pages as the Windows zip gives them: each passage marked .\" Unix { ... .\" Unix }
# gives way to the lines marked .\" Windows.
/^\.\\" Unix {/,/^\.\\" Unix }/d
s/^\.\\" Windows //
