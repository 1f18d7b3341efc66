// The chat's tests take the platform's socket from the runtime's test kit.
export { PlatformSocket } from 'korvalent-frontend/testing';
