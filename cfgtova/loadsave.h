// The title line and the Load and Save commands.
#pragma once

void PRTTMP();
void LOAD();
void SAVE();
