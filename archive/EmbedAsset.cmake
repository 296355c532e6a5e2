# Writes a text file (a page's script, style or HTML) into a C++ source as one
# raw string named NAME, declared in archive/PageAssets.h.
file(READ "${IN}" content)
# The file's last line break is the editor's, not the page's.
string(REGEX REPLACE "\n$" "" content "${content}")
file(WRITE "${OUT}" "#include \"archive/PageAssets.h\"\n\nnamespace kalvo {\n\nconst char* const ${NAME} = R\"KALVOASSET(${content})KALVOASSET\";\n\n} // namespace kalvo\n")
