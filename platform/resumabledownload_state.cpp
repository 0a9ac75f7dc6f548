// The resource-state list: the one place where the worker and the user-interface
// thread meet, every member under the list's lock.
#include "platform/errors.h"
#include "platform/resumabledownload.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace rq::download {

// Nothing is computed here; the list starts empty with status psUnknown, and every figure stays at
// its default until Clear, Add or the transfer changes it.
ResourceStateList::ResourceStateList(Clock &clock)
    : m_clock(clock)
{
}

int ResourceStateList::Count() const
{
    std::lock_guard lock(m_mutex);
    return int(m_items.size());
}

ResourceStateItem ResourceStateList::Item(int index) const
{
    std::lock_guard lock(m_mutex);
    // An index outside 0 .. Count() - 1 raises rq::Error, with the index and the count in the
    // message; no piece is returned.
    if (index < 0 || index >= m_items.size())
        throw Error(u"Parte %1 inexistente na lista de %2 partes"_s.arg(index).arg(m_items.size()));
    return m_items[index];
}

QList<ResourceStateItem> ResourceStateList::Items() const
{
    std::lock_guard lock(m_mutex);
    return m_items;
}

qint64 ResourceStateList::ResourceSize() const
{
    std::lock_guard lock(m_mutex);
    return m_size;
}

void ResourceStateList::SetResourceSize(qint64 size)
{
    std::lock_guard lock(m_mutex);
    // The busy check runs while the lock is held, so m_busy is read in the same step as the change
    // it guards.
    refuseWhileBusy();
    m_size = size;
}

qint64 ResourceStateList::BytesProceed() const
{
    std::lock_guard lock(m_mutex);
    qint64 sum = 0;
    for (const ResourceStateItem &item : m_items)
        sum += item.BytesProceed;
    return sum;
}

ProcessStatus ResourceStateList::LastStatus() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

Failure ResourceStateList::LastFailure() const
{
    std::lock_guard lock(m_mutex);
    return m_failure;
}

// The caller must hold m_mutex. Until the run is timed the speed is 0; the end tick is used once
// set, otherwise the clock's current tick; 0 ms gives 0 instead of a division by zero. Example:
// 5,000,000 bytes over 2,500 ms give 2,000,000 bytes per second.
double ResourceStateList::speedLocked() const
{
    if (!m_timed)
        return 0.0;
    const quint32 ms = ticksBetween(m_startTick, m_endTick.value_or(m_clock.tickCount()));
    return ms == 0 ? 0.0 : double(m_moved) * 1000.0 / double(ms);
}

double ResourceStateList::Speed() const
{
    std::lock_guard lock(m_mutex);
    return speedLocked();
}

double ResourceStateList::RemainingTime() const
{
    std::lock_guard lock(m_mutex);
    const double speed = speedLocked();
    // Example: size 10 MB, 4 MB done, 2 MB/s give 3 s; counted bytes past the size give 0, not a
    // negative time.
    if (speed <= 0.0 || m_size <= 0)
        return 0.0;
    // Sums here instead of calling BytesProceed(), which would lock m_mutex a second time on this
    // thread.
    qint64 done = 0;
    for (const ResourceStateItem &item : m_items)
        done += item.BytesProceed;
    return double(std::max<qint64>(0, m_size - done)) / speed;
}

int ResourceStateList::Try() const
{
    std::lock_guard lock(m_mutex);
    return m_try;
}

void ResourceStateList::Clear()
{
    std::lock_guard lock(m_mutex);
    refuseWhileBusy();
    m_items.clear();
    m_size = 0;
    m_status = psUnknown;
    m_failure = Failure::None;
    // m_try and m_startTick are left as they were; with m_timed false the speed reads 0 anyway.
    m_timed = false;
    m_endTick.reset();
    m_moved = 0;
}

int ResourceStateList::Add(const ResourceStateItem &item)
{
    std::lock_guard lock(m_mutex);
    refuseWhileBusy();
    m_items.append(item);
    return int(m_items.size() - 1);
}

// The caller must hold m_mutex.
void ResourceStateList::refuseWhileBusy() const
{
    if (m_busy)
        throw Error(u"A lista de partes do download não pode mudar durante a transferência"_s);
}

} // namespace rq::download
