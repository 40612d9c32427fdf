# Findings over the ledger: merchant grouping, monthly charges, anomalies and possible assets.
target_sources(QorLibrary PRIVATE

)

