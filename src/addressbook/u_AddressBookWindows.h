#pragma once

// Puts the address book's registers among the declared ones and its organization tree into the
// window catalogue.
void registerAddressBookWindows();
