#pragma once

// Puts the de minimis tab into the window catalogue and its register among the declared ones.
void registerProjectInfoWindows();
