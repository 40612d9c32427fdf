#pragma once

// Every service message record with its coding, and the service names.
#include "services/GenerationMessages.h"
#include "services/ModelMessages.h"
#include "services/PageMessages.h"
#include "services/ServiceName.h"
#include "services/MessageCoding.h"
