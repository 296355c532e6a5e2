# Writes a script file into a C++ source as one raw string: DayPageScript.
file(READ "${IN}" content)
file(WRITE "${OUT}" "#include \"archive/DayPageScript.h\"\n\nnamespace kalvo {\n\nconst char* const DayPageScript = R\"KALVOJS(${content})KALVOJS\";\n\n} // namespace kalvo\n")
