#pragma once

// The fixed-asset family of the store: the register of fixed assets and the journal entries each
// asset posts, its purchase, monthly depreciation and disposal, kept in step with the asset.

#include "books/FixedAsset.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor {

class FixedAssetStore {
public:
    explicit FixedAssetStore(StoreCore& core);
    FixedAssetStore(const FixedAssetStore&) = delete;
    FixedAssetStore& operator=(const FixedAssetStore&) = delete;

    std::vector<FixedAsset> fixedAssets();
    // The payer is used for a new asset only; an existing one keeps its purchase entry's payer.
    std::int64_t saveFixedAsset(const FixedAsset& asset, std::optional<std::int64_t> payFrom = std::nullopt);
    void deleteFixedAsset(const FixedAsset& asset);
    // Posts every month that has ended by the day; the number of entries posted.
    std::int64_t postDepreciation(const std::string& through);

private:
    StoreCore& core_;
};

} // namespace qor
