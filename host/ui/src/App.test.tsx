import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { buildInviteUrl, INVITE_BASE_URL } from 'korvalent-frontend/formats';

import { App } from './App';
import { INVITE_LINK_PREFIX } from './components/OnboardingForm';
import { ADDRESS, deferred, installFakeHost, type FakeHost, type Handler } from './testing/fakeHost';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete window.__WEBFRAME__;
});

function start(overrides: Record<string, Handler> = {}) {
  const host = installFakeHost(overrides);
  const reload = vi.fn();
  const view = render(<App reload={reload} />);
  return { host, reload, view };
}

const type = (label: string | RegExp, value: string) =>
  fireEvent.change(screen.getByLabelText(label), { target: { value } });

async function unlockWith(password: string) {
  await screen.findByRole('heading', { name: 'Welcome back' });
  type('Password', password);
  fireEvent.click(screen.getByRole('button', { name: 'Unlock & Connect' }));
}

async function reachReady(host: FakeHost) {
  await unlockWith('correct horse');
  await waitFor(() => expect(document.querySelector('.status-bar')).not.toBeNull(), { timeout: 5_000 });
  return host;
}

describe('stage machine', () => {
  it.each([
    [true, 'Welcome back'],
    [false, 'Welcome to Korvalent'],
  ])('after "Checking setup..." an identity that exists=%s leads to "%s"', async (exists, heading) => {
    const { host } = start({ check_identity: () => ({ exists, address: exists ? ADDRESS : null }) });
    expect(screen.getByText('Checking setup...')).toBeTruthy();
    await screen.findByRole('heading', { name: heading });
    expect(host.logs().slice(0, 3)).toEqual([
      '===== CHECKING IDENTITY ON STARTUP =====',
      'Current network: "testnet"',
      `Identity check result: {"exists":${exists},"address":${exists ? `"${ADDRESS}"` : 'null'}}`,
    ]);
  });

  it.each([
    ['regtest', 'regtest'],
    ['something else', 'testnet'],
  ])('takes the saved network %j as %s', async (saved, shown) => {
    start({ get_network: () => saved });
    await screen.findByRole('heading', { name: 'Welcome back' });
    expect((screen.getByLabelText('Network') as HTMLSelectElement).value).toBe(shown);
  });

  it('stays on testnet when get_network fails', async () => {
    const { host } = start({
      get_network: () => {
        throw 'no settings';
      },
    });
    await screen.findByRole('heading', { name: 'Welcome back' });
    expect((screen.getByLabelText('Network') as HTMLSelectElement).value).toBe('testnet');
    expect(host.logs()).toContain('Failed to get network, defaulting to testnet: "no settings"');
  });

  describe('an identity file that cannot be read', () => {
    const damaged = (overrides: Record<string, Handler> = {}) =>
      start({
        check_identity: () => {
          throw 'Invalid identity file: bad magic';
        },
        get_data_dir: () => '/home/ann/.config/korvalent-testnet',
        ...overrides,
      });

    it('says why and where the file is, and Retry reads it again', async () => {
      const { reload } = damaged();
      await screen.findByRole('heading', { name: "Your identity can't be read" });
      expect(screen.getByText('Invalid identity file: bad magic')).toBeTruthy();
      expect(screen.getByText('/home/ann/.config/korvalent-testnet/identity.enc')).toBeTruthy();
      expect(screen.queryByRole('heading', { name: 'Something went wrong' })).toBeNull();
      fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
      expect(reload).toHaveBeenCalledOnce();
    });

    it('starts fresh: the file archived, then onboarding', async () => {
      const { host } = damaged();
      fireEvent.click(await screen.findByRole('button', { name: 'Start fresh with a new identity' }));
      expect(host.callsOf('reset_identity')).toEqual([]);
      fireEvent.click(screen.getByRole('button', { name: 'Yes, start fresh' }));
      await screen.findByRole('heading', { name: 'Welcome to Korvalent' });
      expect(host.callsOf('reset_identity')).toHaveLength(1);
    });

    it('switches to another network, whose identity is checked', async () => {
      const { host } = damaged();
      await screen.findByRole('heading', { name: "Your identity can't be read" });
      host.handlers.check_identity = () => ({ exists: true, address: ADDRESS });
      fireEvent.change(screen.getByLabelText('Network'), { target: { value: 'regtest' } });
      await screen.findByRole('heading', { name: 'Welcome back' });
      expect(host.callsOf('set_network')).toEqual([{ network: 'regtest' }]);
    });

    it('shows a failed archive on the same screen, and the file without its folder when that is unknown', async () => {
      damaged({
        reset_identity: () => {
          throw 'Failed to archive identity: Read-only file system';
        },
        get_data_dir: () => {
          throw 'no folder';
        },
      });
      fireEvent.click(await screen.findByRole('button', { name: 'Start fresh with a new identity' }));
      fireEvent.click(screen.getByRole('button', { name: 'Yes, start fresh' }));
      expect((await screen.findByRole('alert')).textContent).toBe('Failed to archive identity: Read-only file system');
      expect(screen.getByRole('heading', { name: "Your identity can't be read" })).toBeTruthy();
      expect(screen.queryByText(/identity\.enc/)).toBeNull();
    });
  });

  it('unlocks on the form until the node is ready, without logging the password or the credential', async () => {
    const auth = deferred();
    const { host } = start({ get_rpc_auth: () => auth.promise });
    await unlockWith('correct horse');
    await waitFor(() => expect(host.callsOf('get_rpc_auth')).toHaveLength(1), { timeout: 5_000 });
    // A slow node refuses a wrong password only while its credential is awaited.
    expect(screen.getByRole('button', { name: 'Unlocking...' })).toBeTruthy();
    expect(screen.queryByText('Starting your node...')).toBeNull();
    auth.resolve('Basic X19jb29raWVfXzpzZWNyZXQ=');
    await waitFor(() => expect(document.querySelector('.status-bar')).not.toBeNull(), { timeout: 5_000 });
    expect(host.callsOf('start_node')).toEqual([{ password: 'correct horse' }]);
    const logs = host.logs();
    expect(logs).toContain(`RPC auth obtained (length): ${'Basic X19jb29raWVfXzpzZWNyZXQ='.length}`);
    expect(logs).toContain('Unlock complete!');
    expect(logs.join('\n')).not.toMatch(/correct horse|X19jb29raWVf/);
  });

  it('a wrong password says so on the unlock form, the field empty and focused, without a start shown first', async () => {
    const refusal = deferred();
    const { host } = start({ start_node: () => refusal.promise });
    await unlockWith('wrong');
    // Until the node has taken the password the form waits on its button.
    await screen.findByRole('button', { name: 'Unlocking...' });
    expect(screen.queryByText('Starting your node...')).toBeNull();
    refusal.reject('Incorrect password. Please try again.');
    await screen.findByRole('alert');
    expect(screen.getByRole('alert').textContent).toBe('Incorrect password. Please try again.');
    expect(screen.queryByRole('heading', { name: 'Something went wrong' })).toBeNull();
    const field = screen.getByLabelText('Password') as HTMLInputElement;
    expect(field.value).toBe('');
    expect(document.activeElement).toBe(field);
    // Typing the right one unlocks from there.
    host.handlers.start_node = () => null;
    await unlockWith('correct horse');
    await waitFor(() => expect(document.querySelector('.status-bar')).not.toBeNull(), { timeout: 5_000 });
  });

  it('refuses a password over the stated length before starting the node', async () => {
    const { host } = start();
    await unlockWith('x'.repeat(1025));
    expect((await screen.findByRole('alert')).textContent).toBe('Password is too long: use at most 1024 characters.');
    expect(host.callsOf('start_node')).toEqual([]);
    expect(document.activeElement).toBe(screen.getByLabelText('Password'));
    // Characters, not UTF-16 units: 1024 emoji are 1024 characters.
    type('Password', '🔑'.repeat(1024));
    fireEvent.click(screen.getByRole('button', { name: 'Unlock & Connect' }));
    await waitFor(() => expect(host.callsOf('start_node')).toHaveLength(1));
  });

  it.each([
    ['start_node', 'Node failed to start (exit code: 7). This may indicate a configuration issue.'],
    ['get_rpc_endpoint', 'Node is not running'],
    ['get_rpc_auth', 'Failed to read cookie: timed out'],
  ])('a failing %s ends on the error screen with its text', async (command, text) => {
    const { host } = start({
      [command]: () => {
        throw text;
      },
    });
    await unlockWith('wrong');
    await screen.findByRole('heading', { name: 'Something went wrong' }, { timeout: 5_000 });
    expect(screen.getByText(text)).toBeTruthy();
    expect(host.logs()).toContain(`===== FAILED TO START NODE ===== ${JSON.stringify(text)}`);
  });

  it('after Retry shows "Checking setup..." and then the unlock form with an empty password', async () => {
    const { reload, view } = start({
      start_node: () => {
        throw 'Node failed to start (exit code: 7). This may indicate a configuration issue.';
      },
    });
    // A reload starts the page from nothing: a fresh root.
    reload.mockImplementation(() => view.rerender(<App key="reloaded" reload={reload} />));
    await unlockWith('wrong');
    fireEvent.click(await screen.findByRole('button', { name: 'Retry' }));
    expect(screen.getByText('Checking setup...')).toBeTruthy();
    await screen.findByRole('heading', { name: 'Welcome back' });
    expect((screen.getByLabelText('Password') as HTMLInputElement).value).toBe('');
  });

  it('a network switch on the unlock form calls set_network, empties the password and checks again', async () => {
    const { host } = start();
    await screen.findByRole('heading', { name: 'Welcome back' });
    type('Password', 'typed');
    host.handlers.check_identity = () => ({ exists: false, address: null });
    fireEvent.change(screen.getByLabelText('Network'), { target: { value: 'testnet' } });
    expect(host.callsOf('set_network')).toEqual([]);
    fireEvent.change(screen.getByLabelText('Network'), { target: { value: 'regtest' } });
    await screen.findByRole('heading', { name: 'Welcome to Korvalent' });
    expect(host.callsOf('set_network')).toEqual([{ network: 'regtest' }]);
    expect((screen.getByLabelText('Network') as HTMLSelectElement).value).toBe('regtest');
    expect((screen.getByLabelText('Password') as HTMLInputElement).value).toBe('');
    expect(host.logs()).toContain('===== SWITCHING NETWORK: testnet -> regtest =====');
  });

  it('a failed network switch shows the text in the form and keeps the network', async () => {
    start({
      set_network: () => {
        throw 'Failed to write settings: read-only';
      },
    });
    await screen.findByRole('heading', { name: 'Welcome back' });
    fireEvent.change(screen.getByLabelText('Network'), { target: { value: 'mainnet' } });
    await screen.findByText('Failed to write settings: read-only');
    expect((screen.getByLabelText('Network') as HTMLSelectElement).value).toBe('testnet');
    expect(screen.getByRole('heading', { name: 'Welcome back' })).toBeTruthy();
  });

  it('start fresh archives the identity and shows onboarding; Cancel hides the confirmation', async () => {
    const { host } = start();
    await screen.findByRole('heading', { name: 'Welcome back' });
    fireEvent.click(screen.getByRole('button', { name: 'Forgot your password? Start fresh with a new identity' }));
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('button', { name: 'Yes, start fresh' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Forgot your password? Start fresh with a new identity' }));
    fireEvent.click(screen.getByRole('button', { name: 'Yes, start fresh' }));
    await screen.findByRole('heading', { name: 'Welcome to Korvalent' });
    expect(host.callsOf('reset_identity')).toHaveLength(1);
  });

  it('a failed start fresh shows the text on the unlock form with the confirmation open', async () => {
    start({
      reset_identity: () => {
        throw 'Failed to archive identity: busy';
      },
    });
    await screen.findByRole('heading', { name: 'Welcome back' });
    fireEvent.click(screen.getByRole('button', { name: 'Forgot your password? Start fresh with a new identity' }));
    fireEvent.click(screen.getByRole('button', { name: 'Yes, start fresh' }));
    await screen.findByText('Failed to archive identity: busy');
    expect(screen.getByRole('button', { name: 'Yes, start fresh' })).toBeTruthy();
  });

  it('keeps the unlock button disabled while the password is empty', async () => {
    start();
    await screen.findByRole('heading', { name: 'Welcome back' });
    const button = screen.getByRole('button', { name: 'Unlock & Connect' }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    type('Password', 'x');
    expect(button.disabled).toBe(false);
    expect(screen.getByText(ADDRESS)).toBeTruthy();
  });
});

describe('onboarding form', () => {
  function onboard(overrides: Record<string, Handler> = {}) {
    return start({ check_identity: () => ({ exists: false, address: null }), ...overrides });
  }

  function fill(name: string, password: string, confirm: string) {
    type('Display Name', name);
    type(/^Password/, password);
    type('Confirm Password', confirm);
  }

  const create = () => fireEvent.click(screen.getByRole('button', { name: 'Create Identity & Join' }));

  it.each([
    ['short and different passwords', 'Ann', 'abc', 'abd', "Passwords don't match", "Passwords don't match"],
    ['7 characters', 'Ann', '1234567', '1234567', 'Password must be at least 8 characters', 'Password too short'],
    ['no display name', '', '12345678', '12345678', 'Please enter a display name', 'No display name'],
    ['a 1 MB password', 'Ann', 'x'.repeat(1 << 20), 'x'.repeat(1 << 20), 'Password is too long: use at most 1024 characters.', 'Password too long'],
  ])('refuses %s', async (_label, name, password, confirm, message, logLine) => {
    const { host } = onboard();
    await screen.findByRole('heading', { name: 'Welcome to Korvalent' });
    fill(name, password, confirm);
    create();
    await screen.findByText(message);
    expect(host.logs()).toContain(logLine);
    expect(host.callsOf('create_identity')).toEqual([]);
  });

  it('creates with exactly 8 characters and a name of blanks, then starts the node', async () => {
    const { host } = onboard();
    await screen.findByRole('heading', { name: 'Welcome to Korvalent' });
    fill('  ', '12345678', '12345678');
    create();
    await waitFor(() => expect(document.querySelector('.status-bar')).not.toBeNull(), { timeout: 5_000 });
    expect(host.callsOf('create_identity')).toEqual([{ name: '  ', password: '12345678' }]);
    expect(host.callsOf('start_node')).toEqual([{ password: '12345678' }]);
    expect(host.logs().join('\n')).not.toContain('12345678');
  });

  it.each([
    ['a failed create_identity', () => {
      throw 'Failed to create identity: qn exited with code 1';
    }, 'Failed to create identity: qn exited with code 1'],
    ['a result without identity', () => ({ exists: false, address: null }), 'Failed to create identity'],
  ])('shows %s in the form and keeps the fields', async (_label, handler, text) => {
    onboard({ create_identity: handler });
    await screen.findByRole('heading', { name: 'Welcome to Korvalent' });
    fill('Ann', '12345678', '12345678');
    create();
    await screen.findByText(text);
    expect((screen.getByLabelText('Display Name') as HTMLInputElement).value).toBe('Ann');
    expect((screen.getByRole('button', { name: 'Create Identity & Join' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('shows an invalid invite under its field, creates nothing and keeps an earlier error', async () => {
    const { host } = onboard();
    await screen.findByRole('heading', { name: 'Welcome to Korvalent' });
    fill('Ann', 'abc', 'abd');
    create();
    await screen.findByText("Passwords don't match");
    fireEvent.click(screen.getByRole('button', { name: 'Have an invite code?' }));
    // The hint names the site of the links the apps make.
    const made = buildInviteUrl('token', INVITE_BASE_URL);
    expect(made.startsWith(INVITE_LINK_PREFIX)).toBe(true);
    expect(screen.getByText(`Paste the code your friend sent, or the whole ${INVITE_LINK_PREFIX} link. We'll get you sponsored automatically.`)).toBeTruthy();
    type('Invite code (optional)', 'korvalent://open/x');
    fill('Ann', '12345678', '12345678');
    create();
    await screen.findByText('Invalid invite code: not valid base64url');
    expect(screen.getByText("Passwords don't match")).toBeTruthy();
    expect(host.callsOf('create_identity')).toEqual([]);
    type('Invite code (optional)', 'korvalent://open/');
    expect(screen.queryByText('Invalid invite code: not valid base64url')).toBeNull();
  });

  it.each([['   '], ['#']])('creates without an invite for the invite text %j', async (text) => {
    const { host } = onboard();
    await screen.findByRole('heading', { name: 'Welcome to Korvalent' });
    fireEvent.click(screen.getByRole('button', { name: 'Have an invite code?' }));
    type('Invite code (optional)', text);
    fill('Ann', '12345678', '12345678');
    create();
    await waitFor(() => expect(document.querySelector('.status-bar')).not.toBeNull(), { timeout: 5_000 });
    expect(host.callsOf('create_identity')).toHaveLength(1);
  });

  it('a network switch empties the password only', async () => {
    onboard();
    await screen.findByRole('heading', { name: 'Welcome to Korvalent' });
    fireEvent.click(screen.getByRole('button', { name: 'Have an invite code?' }));
    type('Invite code (optional)', 'abc');
    fill('Ann', '12345678', 'confirm!');
    fireEvent.change(screen.getByLabelText('Network'), { target: { value: 'mainnet' } });
    await waitFor(() => expect((screen.getByLabelText('Network') as HTMLSelectElement).value).toBe('mainnet'));
    await screen.findByRole('heading', { name: 'Welcome to Korvalent' });
    const value = (label: string | RegExp) => (screen.getByLabelText(label) as HTMLInputElement).value;
    expect([value('Display Name'), value(/^Password/), value('Confirm Password'), value('Invite code (optional)')]).toEqual([
      'Ann',
      '',
      'confirm!',
      'abc',
    ]);
  });
});

describe('main view', () => {
  it('polls the node status every 5 s while ready and stops when the network switches', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let running = false;
    const { host } = start({
      get_node_status: () => {
        if (host.callsOf('get_node_status').length === 3) throw 'Node status timed out';
        return { running, rpc_port: 19736, peer_count: 1, network: 'testnet' };
      },
    });
    await reachReady(host);
    // Not running after the start: the node has ended, and the bar says so.
    await screen.findByText('Node stopped');
    expect(screen.getByRole('button', { name: 'Start node' })).toBeTruthy();
    expect(screen.queryByText('1 peers')).toBeNull();
    running = true;
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    await screen.findByText('Connected');
    expect(screen.getByText('1 peers')).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    // The third call fails: the last status stays.
    expect(host.logs()).toContain('Failed to get node status: "Node status timed out"');
    expect(screen.getByText('Connected')).toBeTruthy();
    expect(host.callsOf('get_node_status')).toHaveLength(3);

    fireEvent.change(screen.getByLabelText('Network'), { target: { value: 'regtest' } });
    fireEvent.click(screen.getByRole('button', { name: 'Switch network' }));
    await screen.findByRole('heading', { name: 'Welcome back' });
    await act(() => vi.advanceTimersByTimeAsync(15_000));
    expect(host.callsOf('get_node_status')).toHaveLength(3);
  });

  it('asks in the page before switching from the status bar, warns of the open apps, and stays on "no"', async () => {
    const host = await reachReady(installAndRender());
    await screen.findByText('Connected');
    const confirm = vi.spyOn(window, 'confirm');
    const selector = screen.getByTitle('Switch network (stops the node)') as HTMLSelectElement;
    fireEvent.change(selector, { target: { value: 'mainnet' } });
    const dialog = screen.getByRole('alertdialog', { name: 'Switch to mainnet?' });
    // The question once, as its title, and what it means below.
    expect(screen.getAllByText(/Switch to mainnet\?/)).toHaveLength(1);
    expect(dialog.textContent).toContain("This stops the node; you'll need to unlock the mainnet identity.");
    expect(dialog.textContent).toContain('Apps that are open lose their node until you unlock again.');
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Cancel' }));
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(selector.value).toBe('testnet');
    fireEvent.change(selector, { target: { value: 'regtest' } });
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('alertdialog')).toBeNull();
    fireEvent.change(selector, { target: { value: 'testnet' } });
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(host.callsOf('set_network')).toEqual([]);
    expect(confirm).not.toHaveBeenCalled();
  });

  it('a node that stopped is started again from the status bar through the unlock form', async () => {
    const host = await reachReady(installAndRender({ get_node_status: () => ({ running: false, rpc_port: 19736, peer_count: 0, network: 'testnet' }) }));
    fireEvent.click(await screen.findByRole('button', { name: 'Start node' }));
    await screen.findByRole('heading', { name: 'Welcome back' });
    expect(screen.getByRole('status').textContent).toBe('Your node stopped. Enter your password to start it again.');
    expect(document.activeElement).toBe(screen.getByLabelText('Password'));
    // The same node again: no network to choose.
    expect(screen.queryByLabelText('Network')).toBeNull();
    host.handlers.get_node_status = () => ({ running: true, rpc_port: 19740, peer_count: 0, network: 'testnet' });
    await unlockWith('correct horse');
    await screen.findByText('Connected', {}, { timeout: 5_000 });
    expect(host.callsOf('start_node')).toHaveLength(2);
    expect(screen.queryByText('Your node stopped. Enter your password to start it again.')).toBeNull();
  });

  it('shows tiles, the letter fallback, the launching note and a launch failure', async () => {
    const launch = deferred();
    const host = await reachReady(installAndRender({ launch_app: () => launch.promise }));
    const tiles = await waitFor(() => {
      const found = document.querySelectorAll('.app-tile');
      expect(found).toHaveLength(2);
      return found;
    });
    expect(tiles[0].textContent).toBe('FForum');
    const icon = tiles[1].querySelector('img') as HTMLImageElement;
    expect(icon.src).toBe('asset://localhost/%2Fopt%2Fapps%2Fchat%2Ficon.png');
    fireEvent.error(icon);
    expect(tiles[1].textContent).toBe('CChat');
    fireEvent.click(tiles[0]);
    expect(host.callsOf('launch_app')).toEqual([{ appId: 'forum' }]);
    expect(screen.getByText('Opening…')).toBeTruthy();
    expect((tiles[0] as HTMLButtonElement).disabled).toBe(true);
    launch.reject('Failed to read app.json for \'forum\': missing');
    await screen.findByText("Failed to launch forum: Failed to read app.json for 'forum': missing");
    expect(document.querySelectorAll('.app-tile')).toHaveLength(0);
  });

  it.each([
    ['an empty list', () => [], 'No apps installed.'],
    ['a failed list_apps', () => {
      throw 'Failed to read apps folder: missing';
    }, 'Failed to read apps folder: missing'],
  ])('shows %s in place of the grid', async (_label, handler, text) => {
    await reachReady(installAndRender({ list_apps: handler }));
    await screen.findByText(text);
  });

  it('fits the window to the grid when no size is saved', async () => {
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      if (this.classList.contains('app-tile')) return { width: 120, height: 125 } as DOMRect;
      if (this.classList.contains('status-bar')) return { height: 39 } as DOMRect;
      return { width: 0, height: 0 } as DOMRect;
    });
    const apps = ['a', 'b', 'c', 'd', 'e'].map((id) => ({ id, name: id, icon: null, version: '1' }));
    const host = await reachReady(installAndRender({ has_saved_window_size: () => false, list_apps: () => apps }));
    await waitFor(() => expect(host.callsOf('fit_window_to')).toEqual([{ width: 464, height: 373 }]));
  });

  it('gives a window fitted to the grid the forms\' size back on the restart prompt and after a network switch', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      if (this.classList.contains('app-tile')) return { width: 120, height: 125 } as DOMRect;
      if (this.classList.contains('status-bar')) return { height: 39 } as DOMRect;
      return { width: 0, height: 0 } as DOMRect;
    });
    let running = true;
    const host = await reachReady(
      installAndRender({
        has_saved_window_size: () => false,
        get_node_status: () => ({ running, rpc_port: 19736, peer_count: 0, network: 'testnet' }),
      }),
    );
    const grid = { width: 324, height: 228 };
    const form = { width: 900, height: 640 };
    await waitFor(() => expect(host.callsOf('fit_window_to')).toEqual([grid]));

    // The node stops under the grid: the restart prompt is a form.
    running = false;
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    fireEvent.click(await screen.findByRole('button', { name: 'Start node' }));
    await screen.findByRole('heading', { name: 'Welcome back' });
    await waitFor(() => expect(host.callsOf('fit_window_to')).toEqual([grid, form]));

    // Unlocked again, the grid; then a switch from its bar leads to a form.
    running = true;
    await unlockWith('correct horse');
    await waitFor(() => expect(host.callsOf('fit_window_to')).toEqual([grid, form, grid]));
    host.handlers.check_identity = () => ({ exists: false, address: null });
    fireEvent.change(await screen.findByTitle('Switch network (stops the node)'), { target: { value: 'regtest' } });
    fireEvent.click(screen.getByRole('button', { name: 'Switch network' }));
    await screen.findByRole('heading', { name: 'Welcome to Korvalent' });
    await waitFor(() => expect(host.callsOf('fit_window_to')).toEqual([grid, form, grid, form]));
  });

  it('does not fit when a size is saved, and logs a failed fit', async () => {
    const host = await reachReady(installAndRender());
    await new Promise((r) => setTimeout(r, 300));
    expect(host.calls.filter((c) => c.name === 'has_saved_window_size' || c.name === 'fit_window_to')).toHaveLength(1);
    cleanup();
    const failing = await reachReady(
      installAndRender({
        has_saved_window_size: () => {
          throw 'no window';
        },
      }),
    );
    await waitFor(() => expect(failing.logs()).toContain('fit-to-grid sizing skipped: "no window"'));
  });
});

function installAndRender(overrides: Record<string, Handler> = {}): FakeHost {
  return start(overrides).host;
}
