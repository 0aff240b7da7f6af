// Drawing the options of the form.
#pragma once

void PRTOPT(int opt);
void CLRANS(int opt);
void PRTALL();
