#pragma once
// Every record of the command interface.
#include "app/records/enums.h"
#include "app/records/environment_records.h"
#include "app/records/folder_records.h"
#include "app/records/install_records.h"
#include "app/records/installer_settings.h"
#include "app/records/launcher_records.h"
#include "app/records/mode_records.h"
#include "app/records/system_records.h"
#include "app/records/transfer_checkpoint.h"
