#pragma once

// Puts the team, schedule and tasks tabs into the window catalogue and their registers among the
// declared ones.
void registerPlanningWindows();
