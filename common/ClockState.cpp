/*
 * Asks the kernel how well the system clock is kept, and turns the answer into a coarse order of
 * error and a translatable text.
 */
#include "common/ClockState.h"

#include "common/Decimal.h"
#include "common/Translation.h"

#include <sys/timex.h>

namespace kalvo {

ClockState ReadClockState()
{
    timex tx{}; // modes 0: nothing is set, any user may ask
    const int state = ::adjtimex(&tx);
    ClockState s;
    s.Synchronised = state != -1 && state != TIME_ERROR && !(tx.status & STA_UNSYNC);
    s.EstimatedErrorUs = tx.esterror;
    s.MaximumErrorUs = tx.maxerror;
    return s;
}

int ClockErrorOrder(std::int64_t errorUs)
{
    int order = 0;
    // 999 gives 0, 1000 gives 1, and 25000 passes the bounds 1000 and 10000 and gives 2; from
    // 1000000 up the order stays 4.
    for (std::int64_t bound = 1000; errorUs >= bound && order < 4; bound *= 10)
        ++order;
    return order;
}

std::string ClockStateText(bool synchronised, std::int64_t errorUs)
{
    if (!synchronised)
        return Tr("ClockState", "не синхронизированы");
    return Fill(Tr("ClockState", "синхронизированы, оценка погрешности %1 мс"),
                {DecimalText(static_cast<double>(errorUs) / 1000.0, 3)});
}

} // namespace kalvo
