// Where the About section and the status bar point. Settings of this build:
// change them here, nowhere else.
export const WEBSITE_URL = 'https://korvalent.org';
export const DOCUMENTATION_URL = 'https://docs.korvalent.org';
export const SOURCE_URL = 'https://github.com/korvalent/korvalent';
export const SOURCE_HOST_NAME = 'GitHub';
