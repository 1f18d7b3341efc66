// Host commands fail with their error text; anything else is shown by its
// message, as in every client.
export { errorText } from 'korvalent-frontend/formats';
