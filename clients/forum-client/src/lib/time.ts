// The forum's two time formats (inputs are UNIX seconds) are the runtime's.
export { formatDateTime, formatRelativeTime } from 'korvalent-frontend';
