#pragma once

#include "server/JsonCodec.h"

#include <QString>

// The entries of the four project code lists (places, sustainability, share, integrated
// development plan). They share their fields; the places add a code.
template <class T> class TProjectCodeListRecord : public wire::RecordOf<T> {
public:
    qint64 Id = 0;
    QString Name;
    QString DefaultValue; // "A" marks the list's default entry
    qint64 OrderField = 0;
    QString State;
};

class TProjectPlacesRecord : public TProjectCodeListRecord<TProjectPlacesRecord> {
public:
    QString Code;
    static const wire::ClassInfo& describe();
};

class TProjectTenabRecord : public TProjectCodeListRecord<TProjectTenabRecord> {
public:
    static const wire::ClassInfo& describe();
};

class TProjectRatioRecord : public TProjectCodeListRecord<TProjectRatioRecord> {
public:
    static const wire::ClassInfo& describe();
};

class TProjectIPRRecord : public TProjectCodeListRecord<TProjectIPRRecord> {
public:
    static const wire::ClassInfo& describe();
};
