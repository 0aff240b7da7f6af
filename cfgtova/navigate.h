// Moving between the options in force and placing the cursor.
#pragma once

void GO2NXT(int nxtprv);
void NXTOPT();
void PRVOPT();
void CRSPOS();
