// The grid of installed apps; a tile starts its app.
import { hostInvoke as invoke } from '@korvalent/webframe-bridge';
import { useEffect, useState } from 'react';

import { errorText } from '../lib/errors';
import { fileUrl } from '../lib/fileUrl';
import type { AppListEntry } from '../lib/types';

function AppTile({ app, launching, onLaunch }: { app: AppListEntry; launching: boolean; onLaunch: () => void }) {
  const [iconFailed, setIconFailed] = useState(false);
  const letter = (Array.from(app.name ?? '')[0] ?? '').toUpperCase();
  return (
    <button type="button" className="app-tile" disabled={launching} onClick={onLaunch}>
      {app.icon && !iconFailed ? (
        <img className="app-icon" src={fileUrl(app.icon)} alt="" onError={() => setIconFailed(true)} />
      ) : (
        <div className="app-icon app-icon-fallback">{letter}</div>
      )}
      <span className="app-name">{app.name}</span>
      {launching ? <span className="app-launching">Opening…</span> : null}
    </button>
  );
}

export function AppGrid() {
  const [apps, setApps] = useState<AppListEntry[]>([]);
  const [launching, setLaunching] = useState<string | null>(null);
  const [gridError, setGridError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    invoke('list_apps').then(
      (list) => {
        if (live) setApps(Array.isArray(list) ? list : []);
      },
      (error: unknown) => {
        if (live) setGridError(errorText(error));
      },
    );
    return () => {
      live = false;
    };
  }, []);

  const launch = async (id: string) => {
    setLaunching(id);
    setGridError(null);
    try {
      await invoke('launch_app', { appId: id });
    } catch (error) {
      setGridError(`Failed to launch ${id}: ${errorText(error)}`);
    }
    setLaunching(null);
  };

  if (gridError) return <div className="grid-message grid-error">{gridError}</div>;
  if (apps.length === 0) return <div className="grid-message">No apps installed.</div>;
  return (
    <div className="app-grid">
      {apps.map((app) => (
        <AppTile key={app.id} app={app} launching={launching === app.id} onLaunch={() => void launch(app.id)} />
      ))}
    </div>
  );
}
