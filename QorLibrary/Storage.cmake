# Library storage: the encrypted database, its schema, the import store and queue, the custody
# log and the sealed document files.
find_package(ICU REQUIRED COMPONENTS uc)
target_sources(QorLibrary PRIVATE

)
target_link_libraries(QorLibrary PUBLIC sqlcipher OpenSSL::Crypto QorServices nlohmann_json::nlohmann_json
  PRIVATE ICU::uc)

