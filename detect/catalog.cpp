// catalog_json itself is generated from detect/catalog/catalog.json at build time.
#include "detect/catalog.hpp"
