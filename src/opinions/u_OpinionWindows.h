#pragma once

// Puts both opinion catalogues among the declared registers, each with its menu entry, and the
// opinions tab into the window catalogue.
void registerOpinionWindows();
