// Deployment addresses of the interface. The release host must match the back
// end's build setting ZR_DOWNLOAD_HOST and the legacy domain ZR_LEGACY_SHARE_DOMAIN
// (installer/settings/CMakeLists.txt); the end-to-end run checks the first
// against the real back end's defaults.
export const RELEASE_FILE_HOST = 'downloads.ziduravadurer.example';
export const LEGACY_SHARE_DOMAIN = 'files.legacy-share.example';

export const DEFAULT_RELEASE_ARCHIVE_URL = `https://${RELEASE_FILE_HOST}/storage/ziduravadurer/archives/release/ZiduravaduRERFiles.zip`;
export const DEFAULT_RELEASE_VERSION_URL = `https://${RELEASE_FILE_HOST}/storage/ziduravadurer/archives/release/version.txt`;

/** The maker's other server, advertised by the promotion card. */
export const PROMO_PLAY_ADDRESS = 'play.harrowfen.example';
export const PROMO_SITE_URL = 'https://harrowfen.example';

/** The About page's credit links. */
export const FORGE_FILES_URL = 'https://files.minecraftforge.net';
export const COMMUNITY_CHAT_URL = 'https://discord.gg/ziduravadurer';
