// The template back to its starting answers.
#pragma once

void RSTTMP();
