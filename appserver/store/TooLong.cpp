#include "appserver/store/TooLong.h"

#include "appserver/sched/TimeBound.h"

namespace appserver {

ServerError tooLong(qint64 seconds, bool committed)
{
    // What was saved stays saved: the user must not save it again, only read it anew.
    if (committed)
        return ServerError(CodeGeneral,
            u"Databáze: změny se uložily, ale práce, která po jejich uložení následovala, trvala déle "
            "než %1 s, a proto byla přerušena. Načtěte prosím zobrazená data znovu."_s.arg(seconds));
    return ServerError(CodeGeneral,
        u"Databáze: dotaz trval déle než %1 s, a proto byl přerušen; nic se neuložilo. Zužte prosím "
        "výběr nebo hledaný text a zkuste to znovu."_s.arg(seconds));
}

ServerError tooLong()
{
    return tooLong(TimeBound::secondsHere(), TimeBound::committedHere());
}

} // namespace appserver
