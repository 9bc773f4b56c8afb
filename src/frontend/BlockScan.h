// Block scans: move the current component's position over a block, counting
// nested blocks by their opening keywords. The engine answers them from its
// decoded jumps (engine/Code.h); these are the scans over the records.
#pragma once

// Moves the position onto the "end" that closes the block the position is in.
void SkipToEnd();
// Moves the position onto the next "elseif" (1), "else" (2) or "end" (3) of the same level.
int SkipToBranch();
