#include "fuzz/FuzzTarget.h"
#include "platform/ConversionError.h"
#include "server/u_Filtr.h"
#include "server/u_RecContact.h"
#include "server/u_RecProject.h"
#include "server/u_Sort.h"
#include "server/u_globalRecord.h"
#include "server/u_recProjectEditor.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

// Any text as a server answer: it reads as a record or fails with ConversionError, and what
// reads writes again to the same form.
KORMID_FUZZ_TARGET(fuzz_record_json)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    wire::Json value;
    try {
        value = wire::parse(text);
    } catch (const platform::ConversionError&) {
        return 0;
    }
    try {
        const auto record = wire::fromJson(value);
        const wire::Json once = wire::toJson(record.get());
        const wire::Json twice = wire::toJson(wire::fromJson(once).get());
        if (wire::toJson(wire::fromJson(twice).get()) != twice)
            std::abort();
    } catch (const platform::ConversionError&) {
    }
    try {
        TFiltrList::FromJSON(value);
    } catch (const platform::ConversionError&) {
    }
    return 0;
}
