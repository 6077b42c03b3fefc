#include "ManagerWaits.h"

namespace qtx60 {

ManagerWaits& Waits()
{
    static ManagerWaits waits;
    return waits;
}

} // namespace qtx60
