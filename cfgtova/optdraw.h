// Drawing the options of the form.
#pragma once

void PRTOPT(int opt);
void CLRANS(int opt);
// Both bring every `on` flag in line with the in-force rule (rules.h);
// PRTALL then draws all options, UPDOPTS only those whose flag changed.
void PRTALL();
void UPDOPTS();
