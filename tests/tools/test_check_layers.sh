#!/usr/bin/env bash
# Runs tools/check-layers.sh on small trees of its own, a file a case: a data module that includes a
# window or a dialog, by its folder or without one, must fail the check and be named with its file
# and line; a window that includes a data module, and a data module that includes another, must
# pass. The register toolkit includes no subsystem's window, and a subsystem none of a folder above
# it.
source "$(dirname "$0")/cases.sh"

# case_ NAME EXPECTED-STATUS INCLUDER INCLUDE [EXPECTED-TEXT]: INCLUDER (folder/file under src/)
# includes INCLUDE at line 3; the check's run over the cases' tree (cases.sh's fixture) names a
# failing case with EXPECTED-TEXT.
case_() {
    local text
    printf -v text '#pragma once\n\n#include "%s"\n' "$4"
    fixture "$1" "$2" "src/$3" "$text" "${5:-}"
}

case_ module-includes-window 1 budget/u_dmCapital.cpp budget/u_frmCapital.h "src/budget/u_dmCapital.cpp:3"
case_ module-includes-dialog 1 budget/u_dmCapital.h budget/u_dlgCapital.h "src/budget/u_dmCapital.h:3"
case_ module-includes-window-of-its-folder 1 budget/u_dmFinancial.cpp u_frmFinancial.h "src/budget/u_dmFinancial.cpp:3"
case_ module-includes-window-of-a-lower-folder 1 budget/u_dmBill.cpp app/u_frmMain.h "src/budget/u_dmBill.cpp:3"
case_ window-includes-module 0 budget/u_frmCapital.cpp budget/u_dmCapital.h
case_ module-includes-module 0 budget/u_dmCapital.cpp budget/u_dmFinancial.h
case_ module-includes-record 0 budget/u_dmBill.cpp budget/u_recBill.h
case_ toolkit-includes-a-register-window 1 toolkit/u_frmRegister.cpp addressbook/u_frmContact.h \
    "src/toolkit/u_frmRegister.cpp:3 includes addressbook/, above toolkit/"
case_ toolkit-includes-app 0 toolkit/u_frmRegister.cpp app/u_dmApp.h
case_ subsystem-includes-toolkit 0 opinions/u_frmApproach.cpp toolkit/u_frmRegister.h
case_ planning-includes-contracts 1 planning/u_frmProjectTask.cpp contracts/u_frmProjectBond.h \
    "src/planning/u_frmProjectTask.cpp:3 includes contracts/, above planning/"
case_ contracts-includes-planning 0 contracts/u_frmProjectBond.cpp planning/u_frmProjectTask.h
case_ addressbook-includes-project 1 addressbook/u_frmContact.cpp project/u_frmProject.h \
    "src/addressbook/u_frmContact.cpp:3 includes project/, above addressbook/"
case_ unranked-folder 1 registers/u_frmContact.cpp app/u_dmApp.h "src/registers has no place"

# Each tree's server holds one file of a ranked folder.
mkdir -p "$dir/0/appserver/store" "$dir/1/appserver/store"
: >"$dir/0/appserver/store/u_Store.cpp"
: >"$dir/1/appserver/store/u_Store.cpp"
judge_fixtures

finish
