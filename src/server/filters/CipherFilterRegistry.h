#pragma once

#include <QByteArray>
#include <array>

// The transport key of the 3DES filter when the configuration names none. A secret: never log it.
inline constexpr char DefaultT3DESTransportKey[] = "GoLvar";

// The names the server announces the cipher filters by, in the order they are registered.
inline constexpr std::array<const char*, 4> CipherFilterIds { "Blowfish", "Rijndael", "3TDES", "3DES" };

// Sets the key that every 3DES filter built from now on uses; an empty key clears it. A filter
// keeps the key it was built with, so call this before the connection opens.
void setT3DESFilterKey(const QByteArray& key);
// The key a 3DES filter built now takes.
QByteArray T3DESFilterKey();

// Registers the four cipher filters with the platform's filter registry, by name. The ciphers and
// their library live in a module of their own (kormid_ciphers, beside this library), loaded when
// the first of them is built: only a server's announcement needs them, and the program's start
// does not wait for the cipher library's symbols. A module that cannot be loaded fails the build
// of the filter (std::runtime_error), so the connection that asked for it.
void registerCipherFilters();
// Unregisters them and clears the key.
void unregisterCipherFilters();
