# Reconciliation and fixed assets: the reconciliation section with its set-up form and check-off
# session, and the fixed assets section with the asset dialog.
target_sources(QorAppShell PRIVATE

)

