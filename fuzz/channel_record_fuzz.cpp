// Feeds arbitrary edge records of the architecture document to the channel record and checks that
//  - reading never crashes or trips a sanitizer, and fails only with the client's own failure (a
//    list key that holds no list);
//  - the stored form always has its 38 keys, and a record stored and read again is the same.
//
// Input: the record's bytes.

#include "core/enterprise_catalog/enterprise_channel_instance.h"

#include "fuzz_json.h"
#include "fuzz_target.h"

using namespace taliro;
using taliro::fuzz::fail;

TALIRO_FUZZ_TARGET(channel_record_fuzz)
{
    const std::optional<JsonObject> record = fuzz::answerObject(data, size);
    if (!record)
        return 0;
    std::optional<EnterpriseChannelInstance> channel;
    try {
        channel = EnterpriseChannelInstance::fromJson(*record);
    } catch (const EnterpriseFormatException&) {
        return 0;
    } catch (...) {
        fail("a failure that is not the record's own");
    }
    const JsonObject stored = channel->toJson();
    if (stored.size() != 38)
        fail("the stored form lacks a key");
    try {
        if (EnterpriseChannelInstance::fromJson(stored).toJson() != stored)
            fail("a channel stored and read again changed");
    } catch (const EnterpriseFormatException&) {
        fail("the stored form does not read back");
    }
    return 0;
}
