#pragma once
// Two halves of a long job at once: a helper thread fills the next batch of records while the
// calling thread uses the last one, so the whole costs about the time of the slower half.

#include <cstddef>
#include <functional>
#include <span>

#include "storage/address_record.h"

namespace kovirda::data {

// Calls fill(batch) on a helper thread for one batch after another (of `batchSize` records;
// it returns how many it filled, 0 when there are no more) and use(records) on the calling
// thread for each in order. What fill raises is raised here when its batch's turn comes; when
// use raises, filling stops and the helper is joined before it is raised on.
void FillWhileUsing(std::size_t batchSize, const std::function<std::size_t(std::span<TAddressRecord>)> &fill,
                    const std::function<void(std::span<const TAddressRecord>)> &use);

}  // namespace kovirda::data
