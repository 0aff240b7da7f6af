// The editors of yes/no, number and text answers: one key per call.
#pragma once

int GETYON(int c);
void GETNUM(int c);
void GETTXT(int c);
