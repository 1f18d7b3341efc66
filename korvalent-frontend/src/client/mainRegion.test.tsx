// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState, type ReactNode } from 'react';
import { MemoryRouter, useNavigate } from 'react-router-dom';
import { afterEach, describe, expect, it } from 'vitest';

import { useMainRegionFocus } from './mainRegion';

function Layout(): ReactNode {
  const main = useMainRegionFocus();
  const navigate = useNavigate();
  const [field, setField] = useState(false);
  return (
    <>
      <button onClick={() => navigate('/next')}>Go</button>
      <button onClick={() => setField(true)}>Field</button>
      <main tabIndex={-1} ref={main}>
        {field ? <input aria-label="query" autoFocus /> : null}
        <button onClick={() => navigate('/other')}>Inside</button>
      </main>
    </>
  );
}

afterEach(cleanup);

describe('useMainRegionFocus', () => {
  it('moves the focus to the main region on a new path and leaves a control inside it alone', () => {
    render(
      <MemoryRouter initialEntries={['/']}>
        <Layout />
      </MemoryRouter>,
    );
    const go = screen.getByText('Go');
    go.focus();
    fireEvent.click(go);
    expect(document.activeElement).toBe(screen.getByRole('main'));

    fireEvent.click(screen.getByText('Field'));
    const query = screen.getByLabelText('query');
    query.focus();
    fireEvent.click(screen.getByText('Inside'));
    expect(document.activeElement).toBe(query);
  });
});
