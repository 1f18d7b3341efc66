// Embedded, the client lives under "/client/" of its shell; alone (the dev
// server) it owns the whole origin. The router's paths never carry that
// folder: "/client/spaces/x" is the route "/spaces/x".
export const CLIENT_FOLDER = '/client';

export function routerBasename(pathname: string): string {
  return pathname === CLIENT_FOLDER || pathname.startsWith(`${CLIENT_FOLDER}/`) ? CLIENT_FOLDER : '/';
}
