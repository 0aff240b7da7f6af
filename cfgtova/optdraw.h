// Drawing the options of the form.
#pragma once

void PRTOPT(int opt);
void CLRANS(int opt);
// Both bring the `on` flags in line with the in-force rule (rules.h). PRTALL
// draws all options and leaves the current one in force; UPDOPTS draws only
// the options whose flag changed.
void PRTALL();
void UPDOPTS();
