// Which options are in force, and what leaving an option does.
#pragma once

int VALOPT(int opt);
int THISOK(int opt);
