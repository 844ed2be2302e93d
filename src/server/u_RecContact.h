#pragma once

#include "server/JsonCodec.h"

#include <QString>

#include <memory>
#include <vector>

// One right granted to a contact; travels only inside a TRightList.
class TRightField : public wire::RecordOf<TRightField> {
public:
    qint64 ID = 0;
    qint64 IDRight = 0;
    QString Name;

    static const wire::ClassInfo& describe();
};

// The rights the contact rights dialog grants to one contact.
class TRightList : public wire::RecordOf<TRightList> {
public:
    std::vector<std::unique_ptr<TRightField>> Rights;

    void AddRight(std::unique_ptr<TRightField> right) { Rights.push_back(std::move(right)); }

    static const wire::ClassInfo& describe();
};
